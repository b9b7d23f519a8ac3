// The two crossings between compiled code and C++.
//
// kov_builtin_gate: what a built-in's slot reaches, by way of a small thunk
// that pushed the routine's descriptor. It keeps EBX, ESI, EDI and EBP,
// saves the caller's whole x87 state (compiled code calls with live
// registers), clears DF, aligns the stack, lets C++ decode and run the call,
// puts a real result back on the restored x87 stack and removes the pushed
// arguments as the descriptor says.
//
// kov_enter_compiled: the one way C++ calls into compiled code; the script's
// control word in, the caller's out, every general register kept.
        .intel_syntax noprefix
        .text

        .globl kov_gate_begin
        .hidden kov_gate_begin
kov_gate_begin:

// Offsets of the C++ side's GateDescriptor and GateFrame.
#define DESC_POP_BYTES 0
#define DESC_REAL_RESULT 4
#define FRAME 16              // GateFrame within the aligned area
#define FRAME_DESC (FRAME + 0)
#define FRAME_REGS (FRAME + 4)
#define FRAME_ARGS (FRAME + 8)
#define FRAME_STATUS (FRAME + 12)
#define FRAME_ORDINAL (FRAME + 16)
#define FRAME_FAILED (FRAME + 20)
#define FRAME_REAL (FRAME + 24)
#define FPU_AREA 64           // 108 bytes of FNSAVE
// Flags compiled code may set with POPF that C++ must not run under: the
// trap flag (a signal at every instruction) and alignment checking (a
// signal at an unaligned access, on a processor that checks them).
#define EFLAGS_TF 0x100
#define EFLAGS_AC 0x40000
#define AREA_SIZE 192

        .globl kov_builtin_gate
        .hidden kov_builtin_gate
        .type kov_builtin_gate, @function
        .p2align 4
kov_builtin_gate:
        // [esp] descriptor, [esp+4] return address, [esp+8] pushed slots
        push ebp
        mov ebp, esp
        push ebx
        push esi
        push edi
        push ecx
        push edx
        push eax                // EAX, EDX, ECX: the three register slots
        mov esi, esp
        sub esp, AREA_SIZE
        and esp, -16
        mov eax, [ebp + 4]
        mov [esp + FRAME_DESC], eax
        mov [esp + FRAME_REGS], esi
        lea eax, [ebp + 12]
        mov [esp + FRAME_ARGS], eax
        fnstsw ax
        movzx eax, ax
        mov [esp + FRAME_STATUS], eax
        fnsave [esp + FPU_AREA]  // leaves the unit initialised for C++
        pushfd
        and dword ptr [esp], ~(EFLAGS_TF | EFLAGS_AC)
        popfd
        cld
        lea eax, [esp + FRAME]
        mov [esp], eax
        call KovGateDispatch
        frstor [esp + FPU_AREA]
        cmp dword ptr [esp + FRAME_FAILED], 0
        je 1f
        lea eax, [esp + FRAME]
        mov [esp], eax
        call KovGateFailed       // leaves to the guard, or returns when there is none
1:      mov eax, [ebp + 4]
        cmp byte ptr [eax + DESC_REAL_RESULT], 0
        je 2f
        fld tbyte ptr [esp + FRAME_REAL]
2:      mov ecx, [eax + DESC_POP_BYTES]
        mov eax, [esp + FRAME_ORDINAL]
        mov edx, [ebp + 8]       // return address
        mov edi, [ebp - 12]
        mov esi, [ebp - 8]
        mov ebx, [ebp - 4]
        lea ecx, [ebp + ecx + 8] // where the return address goes once the slots are gone
        mov [ecx], edx
        mov edx, [ebp]
        mov esp, ecx
        mov ebp, edx
        ret

// Entered as compiled code, EAX = address of a byte: divides 1 by 0 and
// waits; the byte is set only when the fault did not trap there.
        .globl kov_x87_trap_probe
        .hidden kov_x87_trap_probe
        .type kov_x87_trap_probe, @function
        .p2align 4
kov_x87_trap_probe:
        fld1
        fldz
        .byte 0xDE, 0xF9         // fdivp st(1), st(0)
        fwait
        mov byte ptr [eax], 1
        fstp st(0)
        ret

// uint32_t kov_enter_compiled(entry, eax, edx, top): the status word that the
// compiled code left (its summary bit tells of a fault that never trapped).
// *top receives the stack pointer the call starts from: the compiled code's
// frames lie below it, under the return address.
        .globl kov_enter_compiled
        .hidden kov_enter_compiled
        .type kov_enter_compiled, @function
        .p2align 4
kov_enter_compiled:
        push ebp
        mov ebp, esp
        pushad                   // EAX at [ebp-4] ... EDI at [ebp-32]
        sub esp, 4
        fnstcw [esp]             // the caller's word, at [ebp-36]
        mov ecx, [ebp + 20]
        mov [ecx], esp
        mov ecx, [ebp + 8]
        mov eax, [ebp + 12]
        mov edx, [ebp + 16]
        fnclex
        push 0x1332
        fldcw [esp]
        add esp, 4
        cld
        call ecx
        pushfd                   // no trap or alignment-check flag comes back
        and dword ptr [esp], ~(EFLAGS_TF | EFLAGS_AC)
        popfd
        fnstsw ax
        movzx eax, ax
        mov [ebp - 4], eax
        fninit
        fldcw [ebp - 36]
        cld
        lea esp, [ebp - 32]      // whatever the compiled code left on the stack
        popad
        pop ebp
        ret

        .globl kov_gate_end
        .hidden kov_gate_end
kov_gate_end:

        .section .note.GNU-stack, "", @progbits
