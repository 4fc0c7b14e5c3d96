// kelvara-player: the program a photo package is made of. It shows the photos stored in its
// own file, as a slide show or as a screen saver.
#include "player/PlayerProgram.h"

int main(int argc, char** argv) { return kelvara::RunPlayer(argc, argv); }
