#pragma once

#include <toolkit/object.h>

#include <memory>
#include <string>
#include <vector>

namespace toolkit {

class Application;

// The owner rule: a component is created with its owner, which destroys it (children in the
// reverse order of their creation). The owner chain ends at the application object.
class Component : public Object {
public:
    explicit Component(Component* Owner);
    ~Component() override;

    Component* Owner() const { return owner_; }
    Application& App() const;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Creates a component owned by this one.
    template <class T, class... Args> T* Create(Args&&... args) {
        auto child = std::make_unique<T>(this, std::forward<Args>(args)...);
        T* raw = child.get();
        adopt(std::move(child));
        return raw;
    }

protected:
    // For the application object, which has no owner.
    explicit Component(Application& app);
    // Destroys the owned components now. The application calls it while it is still whole,
    // since components reach the backend through it as they go.
    void destroyOwned();

private:
    void adopt(std::unique_ptr<Component> child);

    Component* owner_ = nullptr;
    Application* app_ = nullptr;
    std::string name_;
    std::vector<std::unique_ptr<Component>> owned_;
};

} // namespace toolkit
