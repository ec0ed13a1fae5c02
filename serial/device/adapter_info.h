#pragma once

#include <string>

namespace tavel {

// What the system knows of the adapter behind a serial device; every field
// empty where it knows nothing (a pseudo-terminal, a missing device).
struct AdapterInfo {
  std::string description;  // the product / friendly name
  std::string manufacturer;
  std::string vendorId;      // USB vendor ID, four lower-case hex digits ("0403"); empty when not USB
  std::string productId;     // USB product ID, the same way
  std::string serialNumber;  // the USB serial number
  std::string stableLink;  // Linux: the /dev/serial/by-id/... link that leads to the device; empty on Windows
  std::string hardwareId;  // Windows: the first SPDRP_HARDWAREID string
                           // ("FTDIBUS\\COMPORT&VID_0403&PID_6001"); empty on Linux
};

// `devicePath` is what the port name opens: on Linux a device path, possibly a
// link (a ports-directory entry, /dev/serial/by-id/...) that is resolved; on
// Windows "\\.\COM12", found by its PortName among the present devices of
// the Ports class.
AdapterInfo DescribeAdapter(const std::string& devicePath);

}  // namespace tavel
