// A small message box, never waited for.
#pragma once

#include <string>

enum alert_type { B_EMPTY_ALERT = 0, B_INFO_ALERT = 1, B_WARNING_ALERT = 3 };

class BAlert {
 public:
  BAlert(const char *title, const char *text, const char *button0, const char *button1 = nullptr,
         const char *button2 = nullptr, int width = 0, alert_type type = B_INFO_ALERT);
  // Shows the box and deletes this object when it is closed; returns at once.
  void Go();
  const std::string &Text() const { return text_; }

 private:
  std::string title_, text_, button_;
  alert_type type_;
};
