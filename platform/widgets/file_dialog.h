#pragma once
// The open and save dialogs. Texts shown (title, filter) are engine text;
// folder and file names are native paths.
#include <QWidget>
#include <cstdint>
#include <string>

namespace widgets {

struct TFileDialogOptions {
    bool OpenDialog = true;  // false: a save dialog
    std::string Title;       // empty: the dialog's own title
    // Without its dot. A save adds to a name chosen without an extension the
    // extension of the chosen filter's first pattern ("*.rtf": "rtf"), or
    // this one where that pattern names none ("*.*"); none when this is empty.
    std::string DefaultExt;
    // Pairs of a description and its patterns, every part separated by "|",
    // patterns by ";": "Plain Text (*.txt)|*.txt|HTML Files|*.html;*.htm".
    std::string Filter;
    int32_t FilterIndex = 1;  // of the pair selected at first, from 1; 0 or below selects the first
    std::string InitialDir;
    std::string FileName;  // the name offered at first
    bool FileMustExist = false;
    // Save dialogs: choosing an existing file asks before replacing it, and
    // "No" goes back to the dialog.
    bool OverwritePrompt = false;
};

struct TFileDialogResult {
    bool Chosen = false;
    std::string FileName;     // the chosen file; the offered name when none was chosen
    int32_t FilterIndex = 1;  // the pair selected when the dialog closed, also without a choice
};

TFileDialogResult ExecuteFileDialog(QWidget* owner, const TFileDialogOptions& options);

}  // namespace widgets
