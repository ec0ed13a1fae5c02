#pragma once

namespace tavel::ui {

// Why a message box is shown, told by the code that shows it. The window
// ignores it; the command line decides a command's outcome by it, never by
// the box's text.
enum class BoxReason {
  PortNotChosen,   // no port number in the port field
  PortOpenFailed,  // the device did not open
  PortSettingsUnreadable,
  PortSettingsRefused,
  ReadFailed,      // a read from the port failed
  LineGone,        // the line went away (an adapter unplugged)
  NoEcho,          // echo mode, and the frame sent did not come back
  RepeatLimit,     // the sensor asked for the frame again too often
  LinkTestErrors,  // the link test counted errors
  ImageUnreadable,
  ImageEmpty,
  ImageTooLarge,
  ImageNotChosen,
  PortNotOpen,  // the command guard
  NotInLoader,  // the command guard
  IntervalMissing,
  IntervalTooLarge,
  DeviceIdLength,
  NotDigits,      // a digit filter emptied a field
  HandlerFailed,  // an exception left a handler
};

}  // namespace tavel::ui
