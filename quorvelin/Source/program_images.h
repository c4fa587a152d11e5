#pragma once
// The program's images (program icon, button images, arrows, backgrounds) are Qt resources under
// ":/res/", compiled into the window library. A static library's resources register only when
// something refers to them, so every window that shows one calls this first; it registers them
// once.
void InitProgramImages();
