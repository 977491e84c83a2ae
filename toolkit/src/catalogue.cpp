/*
 * Looks up a text's translation; a text without one comes back unchanged.
 */
#include <toolkit/catalogue.h>

namespace toolkit {

std::string Catalogue::translate(const std::string& source) const {
    const auto found = translations_.find(source);
    return found != translations_.end() ? found->second : source;
}

} // namespace toolkit
