#pragma once
// The toolkit's warnings that tell of nothing wrong with the program. The
// offscreen platform (the smoke run's and the tests') says at every window
// with a least or greatest size that it cannot pass size hints on: it has no
// window manager to pass them to, so nothing is lost. Only that exact line
// is dropped; every other message goes where it went before.
namespace holvane {

void SilenceHarmlessToolkitWarnings();

}  // namespace holvane
