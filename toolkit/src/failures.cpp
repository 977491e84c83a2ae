/*
 * Builds the refusals for a window and a control, each carrying the system's error number both in
 * its message and as a value.
 */
#include <toolkit/failures.h>

namespace toolkit {

WindowSystemRefusal WindowSystemRefusal::window(unsigned long error) {
    return {"the system refused to create a window (error " + std::to_string(error) + ")",
            Kind::Window, error};
}

WindowSystemRefusal WindowSystemRefusal::control(unsigned long error) {
    return {"the system refused to create a control (error " + std::to_string(error) + ")",
            Kind::Control, error};
}

} // namespace toolkit
