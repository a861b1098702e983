/*
 * Checks BJoystick against a stick that SDL simulates in memory, so a test can set axes and
 * buttons on one side and read them back on the other. VirtualStick attaches before BJoystick
 * counts devices, and its index must then lie below that count. Values set on the stick are read
 * through GetAxisValues and ButtonValues after an Update().
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "kit/Joystick.h"

namespace {

// A virtual stick of SDL's own: no device needed.
class VirtualStick {
 public:
  VirtualStick(int axes, int buttons) {
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
    // A failed attach or open leaves the handle null, so ok() is false and the test skips itself.
    if (index_ >= 0) handle_ = SDL_JoystickOpen(index_);
  }
  ~VirtualStick() {
    Detach();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // Resets handle and index, so the destructor can call it again after a test has already pulled
  // the stick.
  void Detach() {
    if (handle_) SDL_JoystickClose(handle_);
    handle_ = nullptr;
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    index_ = -1;
  }
  bool ok() const { return handle_ != nullptr; }
  int index() const { return index_; }
  void Axis(int a, int16_t v) { SDL_JoystickSetVirtualAxis(handle_, a, v); }
  void Button(int b, bool down) { SDL_JoystickSetVirtualButton(handle_, b, down ? 1 : 0); }

 private:
  int index_ = -1;
  SDL_Joystick *handle_ = nullptr;
};

}  // namespace

TEST(BJoystickTest, OpensAVirtualStickByNameAndReadsItsSample) {
  VirtualStick v(2, 12);
  if (!v.ok()) GTEST_SKIP() << "SDL virtual joysticks unavailable: " << SDL_GetError();
  BJoystick js;
  const int n = js.CountDevices();
  ASSERT_GT(n, v.index());
  char name[32];
  ASSERT_EQ(js.GetDeviceName(v.index(), name, sizeof name), B_OK);
  // A name starts with the device index and a space, and it must fit the 32-byte buffer with its
  // terminator.
  const std::string prefix = std::to_string(v.index()) + " ";
  EXPECT_EQ(std::strncmp(name, prefix.c_str(), prefix.size()), 0) << name;
  EXPECT_LE(std::strlen(name), 31u);
  EXPECT_EQ(js.GetDeviceName(n, name, sizeof name), B_BAD_VALUE);
  EXPECT_EQ(js.GetDeviceName(-1, name, sizeof name), B_BAD_VALUE);
  EXPECT_LT(js.Open("no such stick"), B_OK);
  ASSERT_GE(js.Open(name, true), B_OK);
  EXPECT_EQ(js.CountAxes(), 2);
  EXPECT_EQ(js.CountButtons(), 12);

  v.Axis(0, -30000);
  v.Axis(1, 20000);
  v.Button(0, true);
  v.Button(11, true);
  ASSERT_EQ(js.Update(), B_OK);
  int16_t axes[2];
  js.GetAxisValues(axes);
  EXPECT_EQ(axes[0], -30000);
  EXPECT_EQ(axes[1], 20000);
  // Bit n stands for button n: buttons 0 and 11 held give 0x801.
  EXPECT_EQ(js.ButtonValues(), (1u << 0) | (1u << 11));

  v.Button(0, false);
  ASSERT_EQ(js.Update(), B_OK);
  EXPECT_EQ(js.ButtonValues(), 1u << 11);

  // A stick that has gone reports an error.
  v.Detach();
  EXPECT_EQ(js.Update(), B_ERROR);
  js.Close();
  EXPECT_EQ(js.Update(), B_ERROR);
}

TEST(BJoystickTest, AStickNotOpenReadsNothing) {
  BJoystick js;
  char name[32];
  // The count is one past the last index, so this fails however many sticks are plugged in.
  EXPECT_EQ(js.GetDeviceName(js.CountDevices(), name, sizeof name), B_BAD_VALUE);
  EXPECT_EQ(js.Update(), B_ERROR);
  EXPECT_EQ(js.ButtonValues(), 0u);
}
