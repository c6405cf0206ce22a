// Anchors the tavla shared library; the SDK's code comes from tavla_impl,
// linked whole.
