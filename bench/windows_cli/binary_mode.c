/* Linked into the Windows build of the floor: every file it opens is opened
 * in binary mode, so it reads and writes bytes as on POSIX systems. */
#include <fcntl.h>
#include <stdlib.h>

__attribute__((constructor)) static void open_files_in_binary_mode(void) {
    _fmode = _O_BINARY;
}
