/*
 * Decides from a parsed request head alone whether to serve the page, open the key connection or
 * refuse. The checks run from general to specific: method and target, then host and body, then the
 * upgrade and its origin, and last the WebSocket fields. Only that last step answers BadRequest;
 * earlier failures are Forbidden.
 */
#include <phone_tool/ascii_case.h>
#include <phone_web/request_guard.h>
#include <phone_web/websocket_frames.h>

namespace phone_web {

namespace {

// Whether a comma-separated field holds `token`, in any letter case.
bool listHas(std::string_view list, std::string_view token) {
    // For "keep-alive, Upgrade" the items are "keep-alive" and, once its blank is trimmed,
    // "Upgrade", which matches "upgrade".
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        while (!item.empty() && item.back() == ' ') {
            item.remove_suffix(1);
        }
        if (phone_tool::equalsIgnoringAsciiCase(item, token)) {
            return true;
        }
        // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop
        // would never end.
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace

RequestGuard::Verdict RequestGuard::judge(const RequestHead& head, std::string_view authority) {
    const bool keys = head.target == "/keys";
    if (head.method != "GET" || (head.target != "/" && !keys)) {
        return Verdict::Forbidden;
    }
    // field gives nothing for a repeated name too, so two Host lines are refused like none.
    std::optional<std::string> host = head.field("host");
    // A GET carries no body; one that claims one is not the page's.
    if (!host || !phone_tool::equalsIgnoringAsciiCase(*host, authority) ||
        head.count("content-length") > 0 || head.count("transfer-encoding") > 0) {
        return Verdict::Forbidden;
    }
    bool upgrade = head.count("upgrade") > 0;
    if (!keys) {
        return upgrade ? Verdict::Forbidden : Verdict::Page;
    }
    std::optional<std::string> upgradeTo = head.field("upgrade");
    std::optional<std::string> connection = head.field("connection");
    std::optional<std::string> origin = head.field("origin");
    if (head.version != "HTTP/1.1" || !upgradeTo ||
        !phone_tool::equalsIgnoringAsciiCase(*upgradeTo, "websocket") || !connection ||
        !listHas(*connection, "upgrade") || !origin ||
        !phone_tool::equalsIgnoringAsciiCase(*origin, "http://" + std::string(authority))) {
        return Verdict::Forbidden;
    }
    std::optional<std::string> key = head.field("sec-websocket-key");
    std::optional<std::string> version = head.field("sec-websocket-version");
    // An absent version compares unequal to "13", so it is refused here as well.
    if (!key || !isWebSocketKey(*key) || version != "13") {
        return Verdict::BadRequest;
    }
    return Verdict::Keys;
}

} // namespace phone_web
