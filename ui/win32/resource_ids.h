#pragma once

// Resource numbers shared by quendra.rc and the window. The icon has the
// lowest number, so that it is also the program file's own icon.
#define QUENDRA_ICON 1
#define QUENDRA_PICTURE 2
