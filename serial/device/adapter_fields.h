#pragma once

#include <string>
#include <string_view>

// The fields of AdapterInfo out of the texts the system gives, apart from the
// system calls so that both platforms' rules are tested everywhere.
namespace tavel {

// The database's name as written, otherwise the device's own, whose spaces
// udev gives as '_'.
std::string ChooseName(std::string_view fromDatabase, std::string_view fromDevice);

// Four hex digits in lower case; empty for anything else.
std::string UsbId(std::string_view id);

// The first of the space-separated links (udev's DEVLINKS) under
// /dev/serial/by-id/; empty when there is none.
std::string ByIdLink(std::string_view devlinks);

// The ID after `key` ("VID_" or "PID_") in a Windows hardware ID, the same way
// as UsbId; empty when the key or its four hex digits are missing.
std::string HardwareIdField(std::string_view hardwareId, std::string_view key);

// The USB serial number in a Windows device instance ID: the last segment of
// a USB device ("USB\VID_0403&PID_6001\A50285BI"), or the third '+' field of an
// FTDI port without the port letter the driver appends
// ("FTDIBUS\VID_0403+PID_6001+A50285BIA\0000"). Empty where Windows made the
// segment up (it holds '&') and for devices that are not USB.
std::string SerialFromInstanceId(std::string_view instanceId);

}  // namespace tavel
