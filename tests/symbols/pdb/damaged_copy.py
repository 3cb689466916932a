"""A copy of a debuggee whose PDB is damaged, for the checks of kdrive and of the window: the image names a PDB
that does not exist, so that the debugger takes the damaged one beside it (its GUID matches)."""
import os
import struct


class MsfFile:
    """The container of a PDB: where each stream's bytes and each directory word lie in the file."""

    def __init__(self, data):
        self.data = data
        self.block_size, _, _, directory_size, _, map_block = struct.unpack_from("<6I", data, 32)
        count = (directory_size + self.block_size - 1) // self.block_size
        self.directory_blocks = struct.unpack_from("<%dI" % count, data, map_block * self.block_size)
        directory = b"".join(self.block(b) for b in self.directory_blocks)[:directory_size]
        stream_count = struct.unpack_from("<I", directory, 0)[0]
        self.sizes = list(struct.unpack_from("<%dI" % stream_count, directory, 4))
        self.blocks = []
        at = 4 + 4 * stream_count
        for size in self.sizes:
            n = 0 if size == 0xFFFFFFFF else (size + self.block_size - 1) // self.block_size
            self.blocks.append(struct.unpack_from("<%dI" % n, directory, at))
            at += 4 * n

    def block(self, index):
        return self.data[index * self.block_size:(index + 1) * self.block_size]

    def stream_position(self, stream, offset):
        return self.blocks[stream][offset // self.block_size] * self.block_size + offset % self.block_size

    def directory_position(self, offset):
        return self.directory_blocks[offset // self.block_size] * self.block_size + offset % self.block_size


def damaged_copy(exe, pdb, damages, folder):
    """Copies the debuggee into folder with its PDB damaged: u32:<stream>:<offset>:<value> sets a word of a
    stream, size:<stream>:<value> a stream's size in the directory. Returns the copy's path."""
    os.makedirs(folder, exist_ok=True)
    with open(exe, "rb") as f:
        image = bytearray(f.read())
    at = image.find(b"RSDS")
    end = image.find(b"\0", at + 24) if at >= 0 else -1
    if end < 0 or not image[at + 24:end].lower().endswith(b".pdb"):
        raise ValueError("%s names no PDB" % exe)
    image[end - 1:end] = b"x"
    with open(os.path.join(folder, os.path.basename(exe)), "wb") as f:
        f.write(image)
    with open(pdb, "rb") as f:
        data = bytearray(f.read())
    msf = MsfFile(bytes(data))
    for damage in damages:
        fields = damage.split(":")
        if fields[0] == "u32" and len(fields) == 4:
            struct.pack_into("<I", data, msf.stream_position(int(fields[1]), int(fields[2], 0)), int(fields[3], 0))
        elif fields[0] == "size" and len(fields) == 3:
            struct.pack_into("<I", data, msf.directory_position(4 + 4 * int(fields[1])), int(fields[2], 0))
        else:
            raise ValueError("unknown damage %s" % damage)
    with open(os.path.join(folder, os.path.splitext(os.path.basename(exe))[0] + ".pdb"), "wb") as f:
        f.write(data)
    return os.path.join(folder, os.path.basename(exe))
