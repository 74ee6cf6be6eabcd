// What the processor and the operating system offer the library's optional
// kernels, probed once (cpuid, and xgetbv for the register state the
// operating system saves), and whether the environment variable
// ZOLT_KERNELS=portable forces the portable kernels. Internal to the library
// and its tests.
#pragma once

// 1 when AVX-512F and AVX-512 IFMA (vpmadd52luq/vpmadd52huq) can run: the
// processor has them and the operating system saves the ZMM state.
int cpuHasAvx512Ifma();

// 1 when ZOLT_KERNELS=portable was set at start-up.
int cpuPortableForced();
