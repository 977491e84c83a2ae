#pragma once

#include <phone_web/web_face.h>

#include <QStringList>
#include <optional>
#include <string>

namespace phone_tool {

// deskcar-phone's command line, read before Qt starts: the options decide which application
// to make (a script runs without a display; the window needs one).
struct CommandLine {
    enum class Action {
        Run,
        Help,    // print `text` on standard output, exit 0
        Version, // the same
        Usage,   // print "deskcar-phone: " and `text` on standard error, exit 2
    };

    Action action = Action::Run;
    std::string text;
    std::string port = "COM1";
    bool burst = false;
    std::optional<std::string> script; // "-": standard input
    bool web = false;
    phone_web::WebFace::Options webOptions;

    // `arguments`: the program's name first, as main gets them.
    static CommandLine parse(const QStringList& arguments);
};

} // namespace phone_tool
