#pragma once

#include <map>
#include <string>
#include <utility>

namespace toolkit {

// The program's texts in the user's language, for a backend without a translation system of
// its own: each source text with its translation. A text it lacks is shown as it is, so an
// empty catalogue shows the program's source language.
class Catalogue {
public:
    Catalogue() = default;
    explicit Catalogue(std::map<std::string, std::string> translations)
        : translations_(std::move(translations)) {}

    std::string translate(const std::string& source) const;

private:
    std::map<std::string, std::string> translations_;
};

} // namespace toolkit
