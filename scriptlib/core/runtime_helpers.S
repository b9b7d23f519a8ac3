// The 24 run-time helpers that compiled code calls through their slots.
// Each keeps every register its contract does not name; flags are never kept.
// They run under the script's control word (unmasked invalid, zero-divide,
// overflow). Where a conversion must fault, the helper waits for the fault
// and, on an emulated unit that does not trap, raises it itself.
        .intel_syntax noprefix
        .text

        .globl kov_helpers_begin
        .hidden kov_helpers_begin
kov_helpers_begin:

#define HELPER(name) \
        .globl name; .hidden name; .type name, @function; .p2align 4; name:

// Raises the pending x87 fault, if any: FWAIT traps where the processor
// does; otherwise the status word's summary bit sends us to the guard.
#define CHECK_FPU_FAULT \
        fwait; \
        push eax; \
        fnstsw ax; \
        test al, 0x80; \
        pop eax; \
        jnz kov_helper_fpu_fault

// MOD: EAX := EAX rem ESI, sign of EAX. ESI = 0 faults. MinInt rem -1 is 0
// (the processor would fault on the quotient, which nobody asked for).
HELPER(kov_rt_MOD)
        cmp esi, -1
        je 1f
        push edx
        cdq
        idiv esi
        mov eax, edx
        pop edx
        ret
1:      xor eax, eax
        ret

HELPER(kov_rt_SHL)
        push ecx
        mov ecx, esi
        shl eax, cl
        pop ecx
        ret

HELPER(kov_rt_SHR)
        push ecx
        mov ecx, esi
        shr eax, cl
        pop ecx
        ret

HELPER(kov_rt_ORINT)
        or eax, esi
        ret

HELPER(kov_rt_ANDINT)
        and eax, esi
        ret

HELPER(kov_rt_XORINT)
        xor eax, esi
        ret

// DIVZERO: ST(1) / ST(0); a zero or unordered divisor gives +0. Changes AX.
// A fault pending from the operands' code is raised, not divided away.
HELPER(kov_rt_DIVZERO)
        fldz
        fucomp st(1)
        fnstsw ax
        test al, 0x80
        jnz kov_helper_fpu_fault
        test ah, 0x44          // C3 (equal or unordered) or C2 (unordered)
        jnz 1f
        .byte 0xDE, 0xF9       // fdivp st(1), st(0): ST(1) / ST(0), pop
        CHECK_FPU_FAULT
        ret
1:      fstp st(0)
        fstp st(0)
        fldz
        ret

// EXT2INT, INT2BYTE: pop ST(0) rounded by the current mode into EAX.
HELPER(kov_rt_EXT2INT)
        push eax
        fistp dword ptr [esp]
        CHECK_FPU_FAULT
        pop eax
        ret

HELPER(kov_rt_EXT2INTESI)
        push esi
        fistp dword ptr [esp]
        CHECK_FPU_FAULT
        pop esi
        ret

HELPER(kov_rt_INT2BYTE)
        jmp kov_rt_EXT2INT

HELPER(kov_rt_BYTE2INT)
        movzx eax, byte ptr [esi]
        push eax
        fild dword ptr [esp]
        lea esp, [esp + 4]
        ret

HELPER(kov_rt_WORD2INT)
        movzx eax, word ptr [esi]
        push eax
        fild dword ptr [esp]
        lea esp, [esp + 4]
        ret

HELPER(kov_rt_EAX2REAL)
        push eax
        fild dword ptr [esp]
        lea esp, [esp + 4]
        ret

HELPER(kov_rt_ESI2REAL)
        push esi
        fild dword ptr [esp]
        lea esp, [esp + 4]
        ret

// Saturating stores: ST(0) popped into [ESI]. M not above x (or unordered)
// stores M; m not below x stores m; otherwise x rounded. EAX kept. A fault
// pending from the value's code is raised before anything is stored.
#define SATURATE(maxv, minv) \
        push eax; \
        fnstsw ax; \
        test al, 0x80; \
        jnz kov_helper_fpu_fault; \
        push maxv; \
        fild dword ptr [esp]; \
        fucomip st, st(1); \
        jbe 8f; \
        mov dword ptr [esp], minv; \
        fild dword ptr [esp]; \
        fucomip st, st(1); \
        jae 9f; \
        fistp dword ptr [esp]; \
        CHECK_FPU_FAULT; \
        pop eax; \
        jmp 7f; \
8:      fstp st(0); \
        mov eax, maxv; \
        lea esp, [esp + 4]; \
        jmp 7f; \
9:      fstp st(0); \
        mov eax, minv; \
        lea esp, [esp + 4]; \
7:

HELPER(kov_rt_STOREBYTEORMAXBYTE)
        SATURATE(255, 0)
        mov byte ptr [esi], al
        pop eax
        ret

HELPER(kov_rt_STOREWORDORMAXWORD)
        SATURATE(65535, 0)
        mov word ptr [esi], ax
        pop eax
        ret

HELPER(kov_rt_STOREINTORMAXINTEGER)
        SATURATE(0x7FFFFFFF, 0x80000000)
        mov dword ptr [esi], eax
        pop eax
        ret

// Copies ECX bytes (0 to 256) from [src] to [dst], sixteen at a time from
// the top down, the bottom sixteen (or eight, four, or the odd bytes)
// overlapping what is already copied: a byte loop (rep movsb, one step
// each) costs several times as much, above all under emulation. Touches no
// byte outside the two ranges, which are the same or apart (a String
// appended to itself reads below where it writes). Changes ECX and t (tb:
// its low byte).
#define MOVE4(src, dst, t, at) \
        mov t, dword ptr [src + at]; \
        mov dword ptr [dst + at], t;
#define COPY_BYTES(src, dst, t, tb) \
        sub ecx, 16; \
        jb 4f; \
5:      MOVE4(src, dst, t, ecx + 12) \
        MOVE4(src, dst, t, ecx + 8) \
        MOVE4(src, dst, t, ecx + 4) \
        MOVE4(src, dst, t, ecx) \
        sub ecx, 16; \
        jae 5b; \
        MOVE4(src, dst, t, 12) \
        MOVE4(src, dst, t, 8) \
        MOVE4(src, dst, t, 4) \
        MOVE4(src, dst, t, 0) \
        jmp 8f; \
4:      add ecx, 16; \
        cmp ecx, 8; \
        jb 6f; \
        MOVE4(src, dst, t, ecx - 4) \
        MOVE4(src, dst, t, ecx - 8) \
        MOVE4(src, dst, t, 4) \
        MOVE4(src, dst, t, 0) \
        jmp 8f; \
6:      cmp ecx, 4; \
        jb 7f; \
        MOVE4(src, dst, t, ecx - 4) \
        MOVE4(src, dst, t, 0) \
        jmp 8f; \
7:      test ecx, ecx; \
        jz 8f; \
        mov tb, byte ptr [src + ecx - 1]; \
        mov byte ptr [dst + ecx - 1], tb; \
        mov tb, byte ptr [src]; \
        mov byte ptr [dst], tb; \
        cmp ecx, 3; \
        jb 8f; \
        mov tb, byte ptr [src + 1]; \
        mov byte ptr [dst + 1], tb; \
8:

// PSTRCPY: the String at EDX into the slot at EAX; EDX := destination.
HELPER(kov_rt_PSTRCPY)
        push ebx
        movzx ecx, byte ptr [edx]
        inc ecx                        // the length byte and the characters
        COPY_BYTES(edx, eax, ebx, bl)
        mov edx, eax
        pop ebx
        ret

// PSTRCAT: append the String at EDX to the one at EAX, cut at 255.
HELPER(kov_rt_PSTRCAT)
        push ebx
        push edi
        movzx ecx, byte ptr [edx]      // source length
        movzx edi, byte ptr [eax]      // destination length
        mov ebx, 255
        sub ebx, edi                   // room left
        cmp ecx, ebx
        jbe 1f
        mov ecx, ebx
1:      lea ebx, [edi + ecx]
        mov byte ptr [eax], bl         // the source's length is read already
        lea edi, [eax + edi + 1]
        COPY_BYTES(edx + 1, edi, ebx, bl)
        mov edx, eax
        pop edi
        pop ebx
        ret

// PSTRCMP: AL := 1 when the Strings at EAX and EDX are equal, else 0.
// Strings of different lengths (the usual case) leave at once; equal ones
// are compared four bytes at a time from the top down, the first four
// overlapping.
HELPER(kov_rt_PSTRCMP)
        movzx ecx, byte ptr [eax]
        cmp cl, byte ptr [edx]
        jne 9f
        push ebx
        sub ecx, 4                     // ECX: offset of the top four characters less one
        jb 3f
1:      mov ebx, dword ptr [eax + ecx + 1]
        cmp ebx, dword ptr [edx + ecx + 1]
        jne 8f
        sub ecx, 4
        jae 1b
        mov ebx, dword ptr [eax + 1]
        cmp ebx, dword ptr [edx + 1]
        jne 8f
        jmp 7f
3:      add ecx, 4                     // 0 to 3 characters
        jz 7f
2:      mov bl, byte ptr [eax + ecx]
        cmp bl, byte ptr [edx + ecx]
        jne 8f
        dec ecx
        jnz 2b
7:      pop ebx
        mov eax, 1
        ret
8:      pop ebx
9:      xor eax, eax
        ret

// TESTVALIDEXTENDED: the Real at ESI becomes 0 when its pattern is one the
// unit faults on (signalling NaN, unsupported encodings); quiet NaNs,
// infinities, denormals pass. Classified in integer code so that nothing
// faults and the x87 stack is left alone. A fault left pending by the code
// before (an emulated unit does not trap) is raised here, as the processor
// would have: the variable only read stays as it is. Compiled code also
// calls it to raise a fault its own status test found.
HELPER(kov_rt_TESTVALIDEXTENDED)
        push eax
        push edx
        fnstsw ax
        test al, 0x80
        jnz kov_helper_fpu_fault
        movzx eax, word ptr [esi + 8]
        and eax, 0x7FFF                // exponent
        mov edx, dword ptr [esi + 4]   // high half of the significand
        jz 9f                          // zero or denormal
        test edx, edx
        jns 8f                         // integer bit clear: unnormal, pseudo-NaN/-infinity
        cmp eax, 0x7FFF
        jne 9f
        test edx, 0x40000000
        jnz 9f                         // quiet NaN
        and edx, 0x3FFFFFFF
        or edx, dword ptr [esi]
        jz 9f                          // infinity
8:      mov dword ptr [esi], 0         // signalling NaN or unsupported: 0
        mov dword ptr [esi + 4], 0
        mov word ptr [esi + 8], 0
9:      pop edx
        pop eax
        ret

// PSTRCPYX: the slot at EAX := the one-character String of character
// (EBX mod 256) of the String at EDX; EBX keeps only its low byte.
HELPER(kov_rt_PSTRCPYX)
        movzx ebx, bl
        push ecx
        mov cl, byte ptr [edx + ebx]
        mov byte ptr [eax], 1
        mov byte ptr [eax + 1], cl
        pop ecx
        mov edx, eax
        ret

// PSTRCATX: append character BL of the String at EDX to the one at EAX;
// a full String stays as it is.
HELPER(kov_rt_PSTRCATX)
        push ecx
        push ebx
        movzx ebx, bl
        mov bl, byte ptr [edx + ebx]
        movzx ecx, byte ptr [eax]
        cmp ecx, 255
        je 1f
        inc ecx
        mov byte ptr [eax + ecx], bl
        mov byte ptr [eax], cl
1:      pop ebx
        pop ecx
        mov edx, eax
        ret

// PSTRAFFECTX: character BL of the String at EAX := first character of the
// String at EDX; past the end the length grows to BL. Changes ECX and BH.
HELPER(kov_rt_PSTRAFFECTX)
        movzx ecx, bl
        mov bh, byte ptr [edx + 1]
        mov byte ptr [eax + ecx], bh
        test ecx, ecx
        jz 1f
        cmp cl, byte ptr [eax]
        jbe 1f
        mov byte ptr [eax], cl
1:      ret

// Reached with a pending unmasked x87 fault that did not trap: hand over
// to the guard with the stack aligned for C++.
        .p2align 4
kov_helper_fpu_fault:
        and esp, -16
        call KovRaisePendingFpuFault
        ud2

        .globl kov_helpers_end
        .hidden kov_helpers_end
kov_helpers_end:

        .section .note.GNU-stack, "", @progbits
