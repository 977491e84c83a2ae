#include <serial/port_name.h>

#include <smartphone/inside_phone.h>
#include <smartphone/smartphone_ports.h>

#include <algorithm>

namespace smartphone {

SmartphonePorts::SmartphonePorts(serial::SerialPorts& others, InsidePhone& phone)
    : others_(others), phone_(phone) {
    // What the other backend finds in the places it trusts less is told as before.
    others_.OnPassedOver = [this](const serial::SkippedDirectory& skipped) {
        if (OnPassedOver)
            OnPassedOver(skipped);
    };
}

SmartphonePorts::~SmartphonePorts() {
    others_.OnPassedOver = nullptr;
}

std::vector<serial::PortDescription> SmartphonePorts::list() {
    std::vector<serial::PortDescription> listing = others_.list();
    listed_ = true;
    const auto free = [&](int number) {
        const std::string name = "COM" + std::to_string(number);
        return std::any_of(listing.begin(), listing.end(), [&](const serial::PortDescription& p) {
            return p.name == name && p.description.empty();
        });
    };
    int chosen = 0;
    if (free(preferredPortNumber)) {
        chosen = preferredPortNumber;
    } else {
        for (int number = serial::LastPortNumber; number >= serial::FirstPortNumber && chosen == 0;
             --number) {
            if (free(number))
                chosen = number;
        }
    }
    phoneName_.clear();
    if (chosen != 0) {
        phoneName_ = "COM" + std::to_string(chosen);
        for (serial::PortDescription& port : listing) {
            if (port.name == phoneName_)
                port.description = {serial::Description::Kind::Smartphone};
        }
        phone_.setPortName(phoneName_);
    }
    return listing;
}

std::unique_ptr<serial::SerialDevice> SmartphonePorts::open(const std::string& name,
                                                            serial::OpenFailure& failure) {
    if (!listed_)
        list();
    if (phoneName_.empty() || name != phoneName_)
        return others_.open(name, failure);
    std::unique_ptr<serial::SerialDevice> device = phone_.open();
    if (!device)
        failure = {serial::OpenFailure::Kind::Busy, name};
    return device;
}

} // namespace smartphone
