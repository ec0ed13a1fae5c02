#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "serial/device/dev_info.h"
#include "serial/device/port_names.h"
#include "serial/device/udev_device.h"
#include "text/text.h"

namespace tavel {
namespace {

std::string CanonicalPath(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? std::string() : resolved.string();
}

// Only the names that DevicePathForCom looks up: COM and a number in decimal.
bool IsPortEntryName(const std::string& name) {
  return name.starts_with("COM") &&
         name == "COM" + std::to_string(DecimalValue(std::string_view(name).substr(3)));
}

// What the ports directory already accounts for: the devices its entries lead
// to, and the COM names it takes, a dangling entry's included, since opening
// such a number reaches the entry and never the system's device.
struct DirectoryClaims {
  std::set<std::string> targets;
  std::set<std::string> names;
};

void AddDirectoryPorts(std::vector<FoundPort>& ports, DirectoryClaims& claims) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(PortsDirectory(), error)) {
    const std::string name = entry.path().filename().string();
    if (!IsPortEntryName(name)) continue;
    claims.names.insert(name);
    const std::string target = CanonicalPath(entry.path());
    if (target.empty()) continue;
    ports.push_back({name, target, {}});
    claims.targets.insert(target);
  }
}

// Virtual consoles and pseudo-terminals have no parent device; a UART slot
// that the driver found nothing in has the type 0 (unknown).
bool IsPresentPort(udev_device* device) {
  if (!udev_device_get_devnode(device) || !udev_device_get_parent(device)) return false;
  return UdevText(udev_device_get_sysattr_value(device, "type")) != "0";
}

std::string PortNameFor(const std::string& devnode) {
  if (const std::optional<int> number = ComNumberForDevicePath(devnode)) {
    return "COM" + std::to_string(*number);
  }
  return std::filesystem::path(devnode).filename().string();
}

void AddSystemPorts(udev* context, std::vector<FoundPort>& ports, const DirectoryClaims& claims) {
  const UdevEnumeration enumeration(udev_enumerate_new(context), &udev_enumerate_unref);
  if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "tty") < 0 ||
      udev_enumerate_scan_devices(enumeration.get()) < 0) {
    return;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
    const UdevDevice device(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)),
                            &udev_device_unref);
    if (!device || !IsPresentPort(device.get())) continue;
    const std::string devnode = udev_device_get_devnode(device.get());
    if (claims.targets.contains(CanonicalPath(devnode))) continue;
    std::string portName = PortNameFor(devnode);
    if (claims.names.contains(portName)) continue;
    ports.push_back({std::move(portName), DescriptionOf(device.get(), "ID_MODEL_FROM_DATABASE", "ID_MODEL"),
                     DescriptionOf(device.get(), "ID_VENDOR_FROM_DATABASE", "ID_VENDOR")});
  }
}

}  // namespace

// The set is taken whole when it is opened: the ports-directory entries first,
// then the system's serial devices that no entry leads to and whose COM name
// no entry takes.
bool CDevInfo::Open() {
  const Udev context(udev_new(), &udev_unref);
  if (!context) return false;
  std::vector<FoundPort> ports;
  DirectoryClaims claims;
  AddDirectoryPorts(ports, claims);
  AddSystemPorts(context.get(), ports, claims);
  ports_ = std::move(ports);
  return true;
}

}  // namespace tavel
