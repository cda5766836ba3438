// Filled in by the layer.
