"""The states a power cut can leave, built from the file-system calls of an
update run as strace recorded them under wine.

The model:
  - Name operations (a file created, renamed, linked, unlinked, a folder
    made or removed) reach the disk in the order they were made, each one
    whole: a cut before operation k leaves exactly the names of operations
    0..k-1.
  - File data reaches the disk only when the file is flushed (fsync or
    fdatasync, which FlushFileBuffers becomes). Every file whose data
    changed since its last flush comes back in one of three ways, the same
    way for all such files of one state: with the content it had at its
    last flush ("lost"; an unflushed new file is then empty), empty
    ("empty"), or holding the first half of what was written ("prefix");
    a file overwritten in place, its size unchanged, keeps its old content
    in every way.
  - A cut falls just before a name operation or a flush, or after the last
    call of the run ("end").

Its limits: data and names are not mixed further (a file system may keep a
later rename and drop an earlier one, or keep some unflushed files whole and
others not; the three ways above apply to all unflushed files at once);
within a file, pages are not dropped out of order (only a prefix survives);
the times and attributes of files are not modelled; and only the calls that
strace saw count, so work that wine does in memory (a mapped view written
back) would be missed; the applier writes no file through a view.
"""

import os
import re
import shutil

# The calls that change files or names, and what each one is.
TRACED = ["open", "openat", "creat", "write", "pwrite64", "writev", "pwritev", "lseek", "_llseek",
          "ftruncate", "truncate", "fsync", "fdatasync", "rename", "renameat", "renameat2",
          "link", "linkat", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir", "fallocate",
          "copy_file_range", "sendfile", "close"]

O_CREAT, O_TRUNC, O_APPEND, O_ACCMODE = 0o100, 0o1000, 0o2000, 3
AT_REMOVEDIR = 0x200

LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(.*)$")
CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+)(?:<([^>]*)>)?(.*)$", re.S)
FD = re.compile(r"^(-?\d+|AT_FDCWD)(?:<(.*)>)?$", re.S)


def split_args(text):
    """Top-level arguments of a call, strings and brackets kept whole."""
    args, depth, quoted, start, i = [], 0, False, 0, 0
    while i < len(text):
        ch = text[i]
        if quoted:
            if ch == "\\":
                i += 1
            elif ch == '"':
                quoted = False
        elif ch == '"':
            quoted = True
        elif ch in "[{(":
            depth += 1
        elif ch in "]})":
            depth -= 1
        elif ch == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    tail = text[start:].strip()
    if tail:
        args.append(tail)
    return args


def unescape(body):
    """The bytes of text as strace -xx prints them."""
    out = bytearray()
    i = 0
    while i < len(body):
        if body[i] == "\\":
            nxt = body[i + 1]
            if nxt == "x":
                out.append(int(body[i + 2:i + 4], 16))
                i += 4
                continue
            out.append({"n": 10, "t": 9, "r": 13, "v": 11, "f": 12, '"': 34,
                        "\\": 92}.get(nxt, ord(nxt)))
            i += 2
            continue
        out.append(ord(body[i]))
        i += 1
    return bytes(out)


def string_bytes(arg):
    """The bytes of a string argument; None when strace cut it short ("..."
    after the quote)."""
    if not arg.startswith('"'):
        return None
    end = arg.rindex('"')
    if arg[end + 1:].startswith("..."):
        return None
    return unescape(arg[1:end])


def flag_value(arg):
    value = 0
    names = {"O_CREAT": O_CREAT, "O_TRUNC": O_TRUNC, "O_APPEND": O_APPEND, "O_WRONLY": 1,
             "O_RDWR": 2, "AT_REMOVEDIR": AT_REMOVEDIR}
    for part in arg.split("|"):
        part = part.strip()
        if part in names:
            value |= names[part]
        elif re.fullmatch(r"0x[0-9a-f]+|\d+", part):
            value |= int(part, 0)
    return value


class Call:
    def __init__(self, pid, time, name, args, result, result_path):
        self.pid, self.time, self.name, self.args = pid, time, name, args
        self.result, self.result_path = result, result_path

    def fd(self, i):
        """(fd, path) of argument i."""
        m = FD.match(self.args[i])
        if not m:
            return None, None
        path = m.group(2)
        return m.group(1), unescape(path).decode("latin-1") if path is not None else None


def read_strace(path):
    """The completed calls of one strace -f -ttt -y -xx output, in the order
    in which they completed."""
    calls, pending = [], {}
    with open(path, "r", encoding="latin-1") as f:
        for raw in f:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            pid, time, text = int(m.group(1)), float(m.group(2)), m.group(3)
            if text.endswith("<unfinished ...>"):
                pending[pid] = text[:-len("<unfinished ...>")].rstrip()
                continue
            resumed = re.match(r"^<\.\.\. (\w+) resumed>\s?(.*)$", text, re.S)
            if resumed:
                text = pending.pop(pid, resumed.group(1) + "(") + resumed.group(2)
            c = CALL.match(text)
            if not c or c.group(1) not in TRACED:
                continue
            result = int(c.group(3), 0)
            if result < 0:
                continue
            calls.append(Call(pid, time, c.group(1), split_args(c.group(2)), result,
                              c.group(4)))
    return calls


class FileObject:
    """A file's content as the disk holds it (durable) and as the cache does."""
    count = 0

    def __init__(self, data=b""):
        FileObject.count += 1
        self.id = FileObject.count
        self.durable = bytes(data)
        self.current = bytearray(data)


class Recording:
    """Replays the calls that touch root into names and file contents, and
    takes the cut states on the way."""

    def __init__(self, root, prefix_map):
        self.root = os.path.normpath(root)
        self.prefix_map = prefix_map  # unix path prefixes wine uses for root's drive
        self.names = {}  # path below root ("" is root itself) -> FileObject, or None: a folder
        # file id -> position of write(). Kept by file, not by descriptor:
        # wine moves a file's position from the wineserver (lseek on its
        # own descriptor, which shares the position with the harness's).
        # The applier has one writer per file at a time.
        self.offsets = {}
        self.cuts = []  # (label, {path: bytes or None})
        for top, dirs, files in os.walk(self.root):
            for d in dirs:
                self.names[self.rel(os.path.join(top, d))] = None
            for name in files:
                with open(os.path.join(top, name), "rb") as fh:
                    self.names[self.rel(os.path.join(top, name))] = FileObject(fh.read())

    def unix(self, path):
        for prefix, real in self.prefix_map:
            if path.startswith(prefix):
                path = real + path[len(prefix):]
        return os.path.normpath(path)

    def rel(self, path):
        """Path below root, or None when it lies elsewhere."""
        path = self.unix(path)
        if path == self.root:
            return ""
        if path.startswith(self.root + os.sep):
            return path[len(self.root) + 1:]
        return None

    def path_arg(self, call, dir_index, path_index):
        name = string_bytes(call.args[path_index])
        if name is None:
            return None
        name = name.decode("latin-1")
        if not name.startswith("/") and dir_index is not None:
            _, base = call.fd(dir_index)
            if base:
                name = os.path.join(self.unix(base), name)
        return self.rel(name) if name.startswith("/") else None

    def object_of_fd(self, call, i):
        fd, path = call.fd(i)
        # A file written after its last name went is no file of any state.
        if path is None or path.endswith(" (deleted)"):
            return None, None
        rel = self.rel(path)
        if rel is None:
            return None, None
        return fd, self.names.get(rel)

    def take_cut(self, label):
        """The three states of a cut here, told apart by the way unflushed
        data comes back; a way that changes nothing is not repeated."""
        seen = set()
        for way in ("lost", "empty", "prefix"):
            state = {}
            for rel, obj in self.names.items():
                if obj is None:
                    state[rel] = None
                elif bytes(obj.current) == obj.durable:
                    state[rel] = obj.durable
                elif way == "lost" or len(obj.current) == len(obj.durable):
                    # An overwrite in place allocates nothing: the file
                    # keeps its size, and its old bytes when they are lost.
                    state[rel] = obj.durable
                elif way == "empty":
                    state[rel] = b""
                else:
                    state[rel] = bytes(obj.current[:len(obj.current) // 2])
            key = tuple(sorted((k, v) for k, v in state.items() if v is not None)) + tuple(
                sorted(k for k, v in state.items() if v is None))
            if key in seen:
                continue
            seen.add(key)
            self.cuts.append(("%s, %s" % (label, way), state))

    def replay(self, calls):
        for n, call in enumerate(calls):
            self.apply(n, call)
        self.take_cut("after the run")

    def cut_before(self, n, call, what):
        self.take_cut("before call %d (%s %s)" % (n, call.name, what))

    def apply(self, n, call):
        name = call.name
        if name in ("open", "openat", "creat"):
            path_index = 1 if name == "openat" else 0
            rel = self.path_arg(call, 0 if name == "openat" else None, path_index)
            if rel is None:
                return
            flags = O_CREAT | O_TRUNC | 1 if name == "creat" else flag_value(
                call.args[path_index + 1])
            if rel not in self.names and flags & O_CREAT:
                self.cut_before(n, call, rel)
                self.names[rel] = FileObject()
            obj = self.names.get(rel)
            if obj is not None and flags & O_TRUNC and flags & O_ACCMODE:
                del obj.current[:]
            if obj is not None and flags & O_ACCMODE:
                self.offsets[obj.id] = len(obj.current) if flags & O_APPEND else 0
        elif name in ("write", "pwrite64"):
            _, obj = self.object_of_fd(call, 0)
            if obj is None:
                return
            data = string_bytes(call.args[1])
            if data is None:
                raise RuntimeError("call %d: %s data cut short; raise strace -s" % (n, name))
            data = data[:call.result]
            if name == "pwrite64":
                at = int(call.args[3], 0)
            else:
                at = self.offsets.get(obj.id, 0)
                self.offsets[obj.id] = at + len(data)
            if len(obj.current) < at:
                obj.current.extend(b"\0" * (at - len(obj.current)))
            obj.current[at:at + len(data)] = data
        elif name in ("lseek", "_llseek"):
            # _llseek, the 32-bit wine's, gives the position in its third
            # argument: [47].
            _, obj = self.object_of_fd(call, 0)
            if obj is not None:
                self.offsets[obj.id] = call.result if name == "lseek" else int(
                    call.args[2].strip("[]"), 0)
        elif name == "ftruncate":
            _, obj = self.object_of_fd(call, 0)
            if obj is not None:
                size = int(call.args[1], 0)
                del obj.current[size:]
                obj.current.extend(b"\0" * (size - len(obj.current)))
        elif name in ("fsync", "fdatasync"):
            _, obj = self.object_of_fd(call, 0)
            if obj is None:
                return
            self.cut_before(n, call, self.rel(call.fd(0)[1]))
            obj.durable = bytes(obj.current)
        elif name in ("rename", "renameat", "renameat2", "link", "linkat"):
            two = name in ("rename", "link")
            old = self.path_arg(call, None if two else 0, 0 if two else 1)
            new = self.path_arg(call, None if two else 2, 1 if two else 3)
            if old is None and new is None:
                return
            if old is None or new is None or old not in self.names:
                raise RuntimeError("call %d: %s across the watched folder's edge" % (n, name))
            self.cut_before(n, call, "%s -> %s" % (old, new))
            if name.startswith("link"):
                self.names[new] = self.names[old]
                return
            moved = {k: v for k, v in self.names.items()
                     if k == old or k.startswith(old + os.sep)}
            for k in list(self.names):
                if k == new or k.startswith(new + os.sep):
                    del self.names[k]
            for k, v in moved.items():
                del self.names[k]
                self.names[new + k[len(old):]] = v
        elif name in ("unlink", "unlinkat", "rmdir"):
            rel = self.path_arg(call, 0 if name == "unlinkat" else None,
                                1 if name == "unlinkat" else 0)
            if rel is None or rel not in self.names:
                return
            self.cut_before(n, call, rel)
            del self.names[rel]
        elif name in ("mkdir", "mkdirat"):
            rel = self.path_arg(call, 0 if name == "mkdirat" else None,
                                1 if name == "mkdirat" else 0)
            if rel is None:
                return
            self.cut_before(n, call, rel)
            self.names[rel] = None
        elif name in ("truncate", "writev", "pwritev", "fallocate", "copy_file_range",
                      "sendfile"):
            # Not met in the applier's runs; a run that makes them needs
            # them modelled before its cuts can be trusted.
            if any(self.rel(p) is not None for p in re.findall(r"<([^>]*)>", " ".join(call.args))):
                raise RuntimeError("call %d: %s is not modelled" % (n, name))


def materialize(root, state):
    """Makes root hold exactly the state's folders and files."""
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    for rel in sorted(k for k, v in state.items() if v is None and k):
        os.makedirs(os.path.join(root, rel), exist_ok=True)
    for rel, data in state.items():
        if data is None:
            continue
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
