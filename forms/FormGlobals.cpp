/*
 * Holds the selected-file list and the first-folder redirect flag, which starts true.
 */
#include "forms/FormGlobals.h"

namespace kelvara {

StringList g_selectedFiles;
bool g_redirectFirstFolder = true;

}  // namespace kelvara
