#include <phone_web/keypad_page.h>

namespace phone_web {

std::string keypadPagePolicy(std::string_view authority) {
    const KeypadPage& page = keypadPage();
    std::string policy = "default-src 'none'; script-src ";
    policy.append(page.scriptSource).append("; style-src ").append(page.styleSource);
    // The icon is an empty data: address, so that the browser asks for no /favicon.ico.
    policy.append("; img-src data:; connect-src ws://").append(authority);
    policy.append("/keys; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    return policy;
}

} // namespace phone_web
