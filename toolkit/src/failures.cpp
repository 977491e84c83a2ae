#include <toolkit/failures.h>

namespace toolkit {

WindowSystemRefusal WindowSystemRefusal::window(unsigned long error) {
    return {"the system refused to create a window (error " + std::to_string(error) + ")",
            Kind::Window, error, 0, 0};
}

WindowSystemRefusal WindowSystemRefusal::control(unsigned long error) {
    return {"the system refused to create a control (error " + std::to_string(error) + ")",
            Kind::Control, error, 0, 0};
}

WindowSystemRefusal WindowSystemRefusal::pictureMemory(int width, int height) {
    return {"no memory for a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels",
            Kind::PictureMemory, 0, width, height};
}

} // namespace toolkit
