# Tests write only into temporary folders: future.batchtools keeps its
# registries in `future.cache.path`, a `.future` folder in the working
# directory unless told otherwise, and batchtools workers read the variable.
options(future.cache.path = file.path(tempdir(), "future-cache"))
Sys.setenv(R_FUTURE_CACHE_PATH = file.path(tempdir(), "future-cache"))
