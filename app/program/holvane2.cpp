// The program: one run of it (app/ui/holvane_run.h) through start-up
// (app/ui/program_startup.h).
#include "app/ui/holvane_run.h"

int main(int argc, char** argv) {
    holvane::THolvaneRun run;
    return holvane::RunProgram(argc, argv, run.Steps());
}
