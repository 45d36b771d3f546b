// The door: started by a BBS for one caller, or locally with /L.
#include "door/listings/door_main.h"

int main(int argc, char** argv) { return bk::DoorMain(argc, argv); }
