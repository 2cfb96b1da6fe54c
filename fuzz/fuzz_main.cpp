// libFuzzer supplies main(); the target is LLVMFuzzerTestOneInput in fuzz_ops.cpp.
