#include "ofApp.h"
#include "ofMain.h"

int main() {
    ofSetWindowTitle("Ostravana");
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    // Value-initialised: every plain member of the application starts at zero.
    ofApp* app = new ofApp();
    // 0 after a normal end of the loop; a start-up failure ends with status 1.
    return ofRunApp(app);
}
