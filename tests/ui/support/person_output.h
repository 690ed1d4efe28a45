#pragma once
// A person's part in a program run as a process of its own, played on
// standard output: each line said, and each modal dialog reported as
// "message <instruction>" (a message box) or "dialog <class>" and answered
// as OK.
#include <QDialog>
#include <string>

namespace uitest {

// Writes the line; a program that cannot report ends with exit code 4.
void Say(const std::string& line);
// For a modal answerer (platform/widgets/modal_dialogs.h).
void ReportAndAccept(QDialog& dialog);

}  // namespace uitest
