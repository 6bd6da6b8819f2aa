#!/usr/bin/env python3
"""Writes the trampolines through which a plug-in calls the window module.

usage: trampolines.py NM TRAMPOLINES.S TABLE.S ARCHIVE...

One hidden function per strong function of the namespaces Sys::Win and
Sys::Gfx that the archives (the layers) define, in TRAMPOLINES.S for the
plug-in; TABLE.S gives the module the same functions' addresses in the same
order, under the one name it exports (mv_gui_functions), after their count
and a hash of their names that tells builds apart. Each jumps through its table entry; the
entry first points at a stub that loads the module (mv_gui_resolve) and then
jumps on, with every argument register as it was. Inline functions,
templates and the standard library stay in the plug-in: only strong symbols
of the two namespaces are taken. x86-64 System V only.
"""
import hashlib
import subprocess
import sys

PREFIXES = ("_ZN3Sys3Win", "_ZNK3Sys3Win", "_ZN3Sys3Gfx", "_ZNK3Sys3Gfx")


def functions(nm, archives):
    out = subprocess.run([nm, "--defined-only", "--format=posix", *archives],
                         check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[1] == "T":
            name = parts[0].split("@")[0]
            if name.startswith(PREFIXES):
                names.add(name)
    return sorted(names)


def main():
    nm, out, table = sys.argv[1:4]
    names = functions(nm, sys.argv[4:])
    if not names:
        sys.exit("trampolines.py: the archives define no function of the window layers")
    digest = int.from_bytes(hashlib.sha256("\n".join(names).encode()).digest()[:8], "little")
    t = ["# Made by sys/gui/trampolines.py from the window layers' symbols.",
         '\t.section .note.GNU-stack,"",@progbits', '\t.section .data.rel.ro,"aw"', "\t.p2align 3",
         "\t.globl mv_gui_functions", "\t.type mv_gui_functions,@object", "mv_gui_functions:",
         f"\t.quad {len(names)}", f"\t.quad {digest}"]
    t += [f"\t.quad {n}" for n in names]
    t += [f"\t.size mv_gui_functions,.-mv_gui_functions", ""]
    with open(table, "w") as f:
        f.write("\n".join(t))
    s = ["# Made by sys/gui/trampolines.py from the window module's symbols.",
         '\t.section .note.GNU-stack,"",@progbits',
         '\t.section .data.rel,"aw"', "\t.p2align 3",
         "\t.globl mv_gui_table", "\t.hidden mv_gui_table", "mv_gui_table:"]
    s += [f"\t.quad .Llazy{i}" for i in range(len(names))]
    s += ['\t.section .rodata', "\t.p2align 3","\t.globl mv_gui_count", "\t.hidden mv_gui_count", "mv_gui_count:", f"\t.quad {len(names)}",
          "\t.globl mv_gui_digest", "\t.hidden mv_gui_digest", "mv_gui_digest:", f"\t.quad {digest}"]
    s += ["\t.text"]
    for i, n in enumerate(names):
        s += ["\t.p2align 4", f"\t.globl {n}", f"\t.hidden {n}", f"\t.type {n},@function", f"{n}:",
              f"\tjmp *mv_gui_table+{8 * i}(%rip)", f".Llazy{i}:", f"\tmovl ${i}, %r11d",
              "\tjmp .Lresolve", f"\t.size {n},.-{n}"]
    # Entered with the stack as the caller left it (return address on top).
    s += [".Lresolve:"]
    s += [f"\tpushq %{r}" for r in ("rdi", "rsi", "rdx", "rcx", "r8", "r9", "rax", "r11")]
    s += ["\tsubq $136, %rsp"]
    s += [f"\tmovdqu %xmm{k}, {16 * k}(%rsp)" for k in range(8)]
    s += ["\tmovq %r11, %rdi", "\tcall mv_gui_resolve@PLT", "\tmovq %rax, %r11"]
    s += [f"\tmovdqu {16 * k}(%rsp), %xmm{k}" for k in range(8)]
    s += ["\taddq $136, %rsp", "\tpopq %r10"]
    s += [f"\tpopq %{r}" for r in ("rax", "r9", "r8", "rcx", "rdx", "rsi", "rdi")]
    s += ["\tjmp *%r11", ""]
    with open(out, "w") as f:
        f.write("\n".join(s))


if __name__ == "__main__":
    main()
