/*
 * Forms the ownership tree: each component takes its application from its owner, and destroying an
 * owner destroys what it adopted.
 */
#include <toolkit/application.h>
#include <toolkit/component.h>

#include <stdexcept>

namespace toolkit {

Component::Component(Component* Owner) : owner_(Owner) {
    if (Owner == nullptr)
        throw std::invalid_argument("a component needs an owner");
    app_ = Owner->app_;
}

Component::Component(Application& app) : app_(&app) {}

Component::~Component() {
    destroyOwned();
}

void Component::destroyOwned() {
    // Goes from the back, so the component adopted last is destroyed first.
    while (!owned_.empty())
        owned_.pop_back();
}

Application& Component::App() const {
    return *app_;
}

void Component::adopt(std::unique_ptr<Component> child) {
    owned_.push_back(std::move(child));
}

} // namespace toolkit
