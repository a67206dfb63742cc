// Compiled against one layer's include root with DESPACER_HEADER naming
// a header: it compiles exactly when the layer may include that header.
#include DESPACER_HEADER
