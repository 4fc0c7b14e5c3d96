#include "forms/FormGlobals.h"

namespace kelvara {

StringList g_selectedFiles;
bool g_errorBoxOpen = false;
bool g_suppressFileErrors = false;
bool g_redirectFirstFolder = true;

}  // namespace kelvara
