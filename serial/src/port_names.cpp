/*
 * Spreads the found devices, in their order, over the port numbers that are not taken, and lists
 * every number in the range with a description, empty where there is none.
 */
#include <serial/port_name.h>
#include <serial/port_names.h>

#include <algorithm>

namespace serial {

namespace {

std::string portName(int number) {
    return "COM" + std::to_string(number);
}

} // namespace

PortNames assignPortNames(const std::map<int, PortTarget>& taken,
                          const std::vector<PortTarget>& found) {
    PortNames names;
    auto findDevice = [&found](const std::string& device) {
        return std::find_if(found.begin(), found.end(),
                            [&device](const PortTarget& f) { return f.device == device; });
    };
    auto waiting = found.begin();
    auto alreadyNamed = [&taken](const PortTarget& device) {
        return std::any_of(taken.begin(), taken.end(), [&device](const auto& entry) {
            return !entry.second.device.empty() && entry.second.device == device.device;
        });
    };
    for (int number = FirstPortNumber; number <= LastPortNumber; ++number) {
        PortDescription port{portName(number), {}};
        if (const auto t = taken.find(number); t != taken.end()) {
            port.description = t->second.description;
            // A taken number without a device has nothing to look up, so it keeps its own
            // description, even an empty one.
            const auto same = t->second.device.empty() ? found.end() : findDevice(t->second.device);
            if (port.description.empty() && same != found.end())
                port.description = same->description;
        } else {
            // A device that a taken number already names gets no second one: with A taken at 3 and
            // A, B found, B goes to the lowest free number. Devices still waiting after the last
            // number stay unnamed.
            while (waiting != found.end() && alreadyNamed(*waiting))
                ++waiting;
            if (waiting != found.end()) {
                port.description = waiting->description;
                names.found[port.name] = waiting->device;
                ++waiting;
            }
        }
        names.listing.push_back(std::move(port));
    }
    return names;
}

} // namespace serial
