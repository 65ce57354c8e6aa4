# How often each exported call checks its input and crosses into compiled
# code: every R door to a registered routine (the `*_cpp` functions) and
# check_image() is counted while the call runs. Run by hand with the package
# installed:
#   R_LIBS=LIB Rscript bench/call_traces.R
library(vasko)
ns <- asNamespace("vasko")
counted <- c(grep("^[a-z].*_cpp$", ls(ns), value = TRUE), intersect("check_image", ls(ns)))
counts <- new.env()
for (name in counted) {
  original <- get(name, envir = ns)
  wrapper <- local({
    name <- name
    original <- original
    function(...) {
      counts[[name]] <- (if (is.null(counts[[name]])) 0L else counts[[name]]) + 1L
      original(...)
    }
  })
  unlockBinding(name, ns)
  assign(name, wrapper, envir = ns)
}
trace_call <- function(label, code) {
  rm(list = ls(counts), envir = counts)
  force(code)
  found <- mget(ls(counts), envir = counts)
  cat(sprintf("%-58s %s\n", label,
              if (length(found)) paste(sprintf("%s x%d", names(found), unlist(found)), collapse = ", ") else "-"))
}

set.seed(1)
square <- matrix(0L, 40, 40)
square[6:35, 6:35] <- 1L
not_binary <- square * 2L
skeleton <- thin(square)
graph <- skeleton_graph(skeleton)
trace_call("thin(0/1 integer)", thin(square))
trace_call("thin(logical)", thin(square == 1L))
trace_call("distance_transform(0/1 integer)", distance_transform(square))
trace_call("distance_transform(0/2 integer) [error]", try(distance_transform(not_binary), silent = TRUE))
trace_call("medial_axis(connected, spacing = c(1, 2))", medial_axis(square, spacing = c(1, 2)))
trace_call("plot_skeleton(skeleton)", {
  grDevices::pdf(NULL); on.exit(grDevices::dev.off()); plot_skeleton(skeleton)
})
trace_call("compare_methods(square)", compare_methods(square))
trace_call("skeleton_graph(skeleton)", skeleton_graph(skeleton))
trace_call("skeleton_summary(graph)", skeleton_summary(graph))
trace_call("skeleton_summary(skeleton)", skeleton_summary(skeleton))
trace_call("label_components(square)", label_components(square))
trace_call("process_images(list(square), measure = TRUE)", process_images(list(a = square)))
pdf_trace <- function(label, code) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  trace_call(label, code)
}
pdf_trace("plot_binary(square)", plot_binary(square))
distance_map <- distance_transform(square)
pdf_trace("plot_distance(distance map)", plot_distance(distance_map))
pdf_trace("plot_skeleton(skeleton, square)", plot_skeleton(skeleton, square))
pdf_trace("sketch(square)", utils::capture.output(sketch(square)))
trace_call("skeleton_points(skeleton)", skeleton_points(skeleton))
trace_call("skeleton_classify(skeleton)", skeleton_classify(skeleton))
trace_call("skeleton_graph(skeleton, spacing = c(1, 2))", skeleton_graph(skeleton, spacing = c(1, 2)))
trace_call("skeleton_prune(skeleton, 5)", skeleton_prune(skeleton, 5))
trace_call("skeleton_lines(graph)", skeleton_lines(graph))
trace_call("thickness_summary(square)", thickness_summary(square))
