# How process_images() scales with the number of cores: 48 images of the
# vessel network scaled up three times (567 x 618), thinned with Guo-Hall.
# Run by hand with vasko installed: Rscript bench/bench_batch.R
library(vasko)
image <- kronecker(vessels, matrix(1L, 3, 3))
images <- rep(list(image), 48)
backends <- if (.Platform$OS.type == "windows") "psock" else c("fork", "psock")
cat(sprintf("%d images of %d x %d, %d cores found\n", length(images), nrow(image), ncol(image),
            parallel::detectCores()))
for (backend in backends) {
  for (cores in c(1L, 2L, 4L, 8L)) {
    job <- vasko:::image_job(thin, list(method = "guo_hall"), 0.5, FALSE)
    seconds <- system.time(vasko:::run_in_parallel(images, job, cores, backend))[["elapsed"]]
    cat(sprintf("%-6s %2d cores: %6.2f s\n", backend, cores, seconds))
  }
}
