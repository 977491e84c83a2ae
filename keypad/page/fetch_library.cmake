# Fetches the page's HMAC library from the npm registry, as package-lock.json pins it (versions
# and integrity hashes), into the build folder: cmake -DNPM=... -DSOURCE=... -DDEST=... -P
# fetch_library.cmake. --ignore-scripts: nothing the registry sends is run.
set(why "the keypad page's HMAC library (js-sha256, pinned by keypad/page/package-lock.json) \
comes from the npm registry at build time")
if(NOT NPM)
    message(FATAL_ERROR "npm was not found: ${why}. Install Node.js with npm \
(scripts/deps.sh does), then configure again; docs/packages.md says what a build needs.")
endif()
file(COPY "${SOURCE}/package.json" "${SOURCE}/package-lock.json" DESTINATION "${DEST}")
execute_process(COMMAND "${NPM}" ci --ignore-scripts --no-audit --no-fund
                WORKING_DIRECTORY "${DEST}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${result}): ${why}, and it could not be fetched. \
Check that the registry is reachable (npm config get registry), or see docs/packages.md for a \
build from npm's cache without the network.")
endif()
