// The main program's interface texts: the process-wide interface-text module object, made
// before the entry point runs and bound to the program by the start-up.
#pragma once

class bMultiLangModule;
bMultiLangModule &FrontTexts();
