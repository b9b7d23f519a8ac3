// Where the programs keep what belongs to the user: settings under
// $XDG_CONFIG_HOME (else ~/.config) and data under $XDG_DATA_HOME (else
// ~/.local/share), each in its "kovant" folder.
//
// Under the test runner (KOV_TEST set) a program whose environment names
// neither folder gets one of its own instead: made at the first need, passed
// on to the programs it starts (it sets the XDG variables), and removed with
// everything in it when the program that made it ends. So no test reads or
// writes the user's registry, print folder or data folder; the runner takes
// the user's own settings out of every test's environment.
#pragma once
#include <string>

bool UnderTestRunner();
// The folders the XDG variables name, without "/kovant".
std::string UserConfigHome();
std::string UserDataHome();
// The test program's own folder ("" outside the test runner, or when it
// cannot be made); the folders above live in it when the environment names
// none.
std::string TestOwnFolder();
