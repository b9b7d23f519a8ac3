// The maths built-ins, called by compiled code through their slots like any
// built-in: the Real argument is 12 pushed bytes (the callee removes them),
// a Real result is left in ST(0), TRUNC's Integer in EAX. They change only
// EAX, ECX and EDX and run under the script's control word, so an invalid
// operand, an overflow or a zero divide faults as it does in compiled code;
// on an emulated unit that does not trap, the leaf raises it itself.
        .intel_syntax noprefix
        .text

        .globl kov_maths_begin
        .hidden kov_maths_begin
kov_maths_begin:

#define LEAF(name) \
        .globl name; .hidden name; .type name, @function; .p2align 4; name:

#define ARG tbyte ptr [esp + 4]

// Raises the pending x87 fault, if any, before returning to compiled code.
#define DONE \
        fwait; \
        fnstsw ax; \
        test al, 0x80; \
        jnz kov_maths_fpu_fault; \
        ret 12

// Rounding toward zero for the following instructions; the caller's control
// word is kept at [esp] and the argument moves to [esp + 8].
#define CHOP_ON \
        sub esp, 4; \
        fnstcw [esp]; \
        mov ax, [esp]; \
        or ax, 0x0C00; \
        mov [esp + 2], ax; \
        fldcw [esp + 2]
#define CHOP_OFF \
        fldcw [esp]; \
        add esp, 4

// A magnitude of 2^63 or more gives 0. The biased exponent tells it before
// FCOS or FSIN run: not every unit sets C2 at exactly 2^63 (an emulator
// does not). Infinities and NaNs still go to the instruction. Beyond the
// check, an out-of-range operand that sets C2 gives 0 as well.
#define TRIG_RANGE(out) \
        movzx eax, word ptr [esp + 12]; \
        and eax, 0x7FFF; \
        cmp eax, 0x403E; \
        jb 3f; \
        cmp eax, 0x7FFF; \
        jne out; \
3:

LEAF(kov_math_COS)
        TRIG_RANGE(4f)
        fld ARG
        fcos
        jmp 1f
LEAF(kov_math_SIN)
        TRIG_RANGE(4f)
        fld ARG
        fsin
        jmp 1f
4:      fldz
        jmp 2f
1:      fnstsw ax
        test ah, 0x04
        jz 2f
        fstp st(0)
        fldz
2:      DONE

// e^x as 2^(x log2 e): 2^frac by F2XM1, the integer part by FSCALE.
LEAF(kov_math_EXP)
        fld ARG
        fldl2e
        fmul st(0), st(1)
        fstp st(1)              // y = x log2 e
        fld st(0)
        frndint                 // n
        fxch st(1)
        fsub st(0), st(1)       // y - n, within [-0.5, 0.5]
        f2xm1
        fld1
        fadd st(0), st(1)
        fstp st(1)              // 2^(y - n)
        fscale
        fstp st(1)
        DONE

LEAF(kov_math_INT)
        CHOP_ON
        fld tbyte ptr [esp + 8]
        frndint
        CHOP_OFF
        DONE

// x - INT(x), with the sign of x.
LEAF(kov_math_FRAC)
        CHOP_ON
        fld tbyte ptr [esp + 8]
        frndint
        fld tbyte ptr [esp + 8]
        fsub st(0), st(1)
        fstp st(1)
        CHOP_OFF
        DONE

// Truncated to 64 bits, of which EAX gets the low 32. Beyond the 64-bit
// range FISTP is invalid and faults.
LEAF(kov_math_TRUNC)
        sub esp, 12
        fnstcw [esp]
        mov ax, [esp]
        or ax, 0x0C00
        mov [esp + 2], ax
        fldcw [esp + 2]
        fld tbyte ptr [esp + 16]
        fistp qword ptr [esp + 4]
        fwait
        fnstsw ax
        test al, 0x80
        jnz kov_maths_fpu_fault
        fldcw [esp]
        mov eax, [esp + 4]
        add esp, 12
        ret 12

// pi / 180 rounded to the 64-bit significand: 180 times it is pi to the
// same precision.
LEAF(kov_math_DEGTORAD)
        sub esp, 12
        mov dword ptr [esp], 0x94E9C8AE
        mov dword ptr [esp + 4], 0x8EFA3512
        mov dword ptr [esp + 8], 0x3FF9
        fld tbyte ptr [esp]
        add esp, 12
        fld ARG
        fmul st(0), st(1)
        fstp st(1)
        DONE

LEAF(kov_math_ABS)
        fld ARG
        fabs
        DONE

LEAF(kov_math_ARCTAN)
        fld ARG
        fld1
        fpatan                  // arctan(ST(1) / 1)
        DONE

// Natural logarithm for x > 0; 0 for zero, negative and unordered operands.
LEAF(kov_math_LN)
        fld ARG
        ftst
        fnstsw ax
        test ah, 0x45           // C0 below, C3 equal, C2 unordered
        jz 1f
        fstp st(0)
        fldz
        ret 12
1:      fldln2
        fxch st(1)
        fyl2x                   // ln 2 * log2 x
        DONE

LEAF(kov_math_SQR)
        fld ARG
        fmul st(0), st(0)
        DONE

// A negative operand is invalid and faults.
LEAF(kov_math_SQRT)
        fld ARG
        fsqrt
        DONE

kov_maths_fpu_fault:
        and esp, -16
        call KovRaisePendingFpuFault
        ud2

        .globl kov_maths_end
        .hidden kov_maths_end
kov_maths_end:

        .section .note.GNU-stack, "", @progbits
