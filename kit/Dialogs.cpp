/*
 * Shows alerts and the open panel as non-modal Qt dialogs, so showing either returns at once. An
 * alert hands its text to a message box and is done, while a file panel keeps one dialog for its
 * whole life and reports each chosen file as a message to its target. When either dialog finishes,
 * the application is asked to activate a window if none is active.
 */
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "kit/Alert.h"
#include "kit/FilePanel.h"

BAlert::BAlert(const char *title, const char *text, const char *button0, const char *, const char *,
               int, alert_type type)
    : title_(title ? title : ""), text_(text ? text : ""), button_(button0 ? button0 : "Ok"), type_(type) {}

void BAlert::Go() {
  auto *box = new QMessageBox(type_ == B_WARNING_ALERT ? QMessageBox::Warning : QMessageBox::Information,
                              QString::fromStdString(title_), QString::fromStdString(text_));
  box->addButton(QString::fromStdString(button_), QMessageBox::AcceptRole);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
  // The box takes the keyboard, also without a window manager; closed, it gives it back.
  box->activateWindow();
  QObject::connect(box, &QMessageBox::finished, box, []() {
    if (be_app) be_app->ActivateFirstWindowIfNone();
  });
  // The alert must come from new and must not be touched after Go. The box holds its own copies of
  // the strings and deletes itself on closing.
  delete this;
}

BFilePanel::BFilePanel(file_panel_mode, BMessenger *target, const entry_ref *directory, uint32_t,
                       bool, BMessage *message, void *, bool, bool)
    : target_(target ? *target : BMessenger()), message_(message ? *message : BMessage(B_REFS_RECEIVED)) {
  dialog_ = new QFileDialog();
  // Qt's own dialog is built from widgets, which the findChildren search below relies on.
  dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog_->setFileMode(QFileDialog::ExistingFile);
  dialog_->setModal(false);
  if (directory) dialog_->setDirectory(QString::fromStdString(directory->path));
  QObject::connect(dialog_, &QFileDialog::fileSelected, dialog_,
                   [this](const QString &file) { Choose(file.toStdString().c_str()); });
  QObject::connect(dialog_, &QFileDialog::finished, dialog_, [this]() {
    // A pop-up of the panel's own (the name completer) may outlive it and would take the next
    // key in the program's window.
    for (QLineEdit *edit : dialog_->findChildren<QLineEdit *>())
      if (QCompleter *completer = edit->completer())
        if (completer->popup() && completer->popup()->isVisible()) completer->popup()->hide();
    if (be_app) be_app->ActivateFirstWindowIfNone();
  });
}

// The dialog has no parent, so the panel owns it. Deleting it also drops the connections whose
// lambdas hold this panel's pointer.
BFilePanel::~BFilePanel() { delete dialog_; }
void BFilePanel::Show() {
  dialog_->show();
  // The panel takes the keyboard, also without a window manager.
  dialog_->raise();
  dialog_->activateWindow();
}
void BFilePanel::Hide() { dialog_->hide(); }
bool BFilePanel::IsShowing() const { return dialog_->isVisible(); }
void BFilePanel::SetPanelDirectory(const char *directory) {
  if (directory && *directory) dialog_->setDirectory(QString::fromUtf8(directory));
}
std::string BFilePanel::PanelDirectory() const { return dialog_->directory().absolutePath().toStdString(); }

void BFilePanel::Choose(const char *path) {
  // Refs go into a fresh copy, so message_ stays as given and a second choice does not carry the
  // first one's file.
  BMessage m = message_;
  entry_ref ref(path ? path : "");
  m.AddRef("refs", &ref);
  target_.SendMessage(&m);
  dialog_->hide();
}
