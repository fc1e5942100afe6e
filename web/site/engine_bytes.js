// The engine's memory from offset on, as unsigned bytes. Emscripten hands
// the file system's read and write calls its memory as signed bytes
// (HEAP8); V8 copies between arrays of different kinds element by element,
// between two Uint8Arrays with one move (several times faster).
export function engineBytes(buffer, offset, length) {
    return new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
}
