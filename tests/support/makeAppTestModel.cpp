// Builds the application tests' tiny recognizer into the folder it is given,
// once for a whole test run: ctest runs it before the application tests and
// points them at the folder (OSTRAVANA_TEST_RECOGNIZER), so that no test
// process repeats the face detection and training.

#include "appFixture.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_app_test_model <folder>\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path target = argv[1];
    // Built beside the target and renamed into place, so that no test ever
    // sees a half-written folder.
    const fs::path building = target.string() + ".building";
    fs::remove_all(building);
    fs::create_directories(building);
    apptest::detail::buildRecognizerData(building);
    fs::remove_all(target);
    fs::rename(building, target);
    return 0;
}
