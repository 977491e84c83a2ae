#pragma once

#include <functional>

namespace toolkit {

// Root of everything that can be an event's Sender.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;
};

// Events are called only when assigned, with the object that raises them as Sender.
using NotifyEvent = std::function<void(Object* Sender)>;

} // namespace toolkit
