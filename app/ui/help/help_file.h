#pragma once
// The help file that may lie beside the program, named like it with the
// extension ".chm". Windows give the topics of that file when it is there,
// and the topics of the older help otherwise.
namespace holvane {

bool ProgramHelpFileExists();

// The first context when the help file exists, else the second.
int HelpContextFor(int withHelpFile, int withoutHelpFile);

}  // namespace holvane
