// Where the program and its data live on this machine.
// Application data: $KORVANTEL_DATA_DIR when set, else $XDG_DATA_HOME (default
// ~/.local/share) + "/Ostrel Kamb/Korvantel". The program folder is that of /proc/self/exe.
// Reads the environment on every call; any thread.
#pragma once

#include <filesystem>

std::filesystem::path ProgramFilePath();
std::filesystem::path ProgramDirectory();
std::filesystem::path AppDataDirectory();
