import type { ComponentChildren } from "preact";
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { ApiError, SOMETHING_WENT_WRONG } from "../core/api";
import type { ScreenProps } from "../core/app/registry";
import { Header } from "../core/ui/Header";
import { cachedJob, refreshJob } from "./api";
import { jobSlot, type JobSlot, type JobSlotProps } from "./slots";
import {
  showsApproach,
  showsConversationEntry,
  showsMechanicAnswer,
  showsPhotosAndIncidents,
  viewerIsAssignedMechanic,
} from "./view";

/** Renders a slot's section, or nothing when no folder registered it. */
function Slot({ name, props }: { name: JobSlot; props: JobSlotProps }) {
  const Section = jobSlot(name);
  return Section ? <Section {...props} /> : null;
}

/** The outcome text of a failed page action. */
export function failureText(error: unknown, offlineText: string): string {
  if (error instanceof ApiError)
    return error.code === "offline" ? offlineText : error.message;
  return SOMETHING_WENT_WRONG;
}

/** The job page: one screen for every role, showing what the job's `viewerRole` allows. */
export function JobPage({ api, me, nav, entry }: ScreenProps<"job">) {
  const id = entry.id;
  const [shown, setShown] = useState(() => cachedJob(api, id));
  const [failed, setFailed] = useState<ApiError | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<string | null>(null);
  const live = useRef(true);

  const refresh = useCallback(() => {
    refreshJob(api, id).then(
      (view) => {
        if (!live.current) return;
        setShown(view);
        setFailed(null);
      },
      (error: unknown) => {
        if (live.current)
          setFailed(
            error instanceof ApiError
              ? error
              : new ApiError("internal", SOMETHING_WENT_WRONG, 0),
          );
      },
    );
  }, [api, id]);

  useEffect(() => {
    live.current = true;
    refresh();
    window.addEventListener("focus", refresh);
    return () => {
      live.current = false;
      window.removeEventListener("focus", refresh);
    };
  }, [refresh]);

  const run = useCallback(
    async (
      key: string,
      work: () => Promise<string | void>,
      offlineText: string,
    ) => {
      setBusy(key);
      setOutcome(null);
      try {
        const text = await work();
        if (live.current && typeof text === "string") setOutcome(text);
      } catch (error) {
        if (live.current) setOutcome(failureText(error, offlineText));
      } finally {
        if (live.current) setBusy(null);
        refresh();
      }
    },
    [refresh],
  );

  const job = shown?.data ?? null;
  if (job === null) {
    return (
      <div class="job-page">
        <Header title="Job" onBack={nav.back} />
        <p class="meta" role="status">
          {failed
            ? "This job has not been opened on this device, and there is no connection to fetch it."
            : "Loading…"}
        </p>
      </div>
    );
  }

  const slotProps: JobSlotProps = { api, me, nav, job, busy, run, refresh };
  const viewerIsMechanic = me?.user.role === "MECHANIC";
  return (
    <div class="job-page">
      <Header title={<span class="mono">{job.tail}</span>} onBack={nav.back} />
      <div class="job-split">
        <Column label="Job">
          {showsApproach(job) && <Slot name="approach" props={slotProps} />}
          <p class="issue">{job.issue}</p>
          {outcome && (
            <p class="notice" role="status">
              {outcome}
            </p>
          )}
          {viewerIsAssignedMechanic(job) && (
            <Slot name="mechanicSection" props={slotProps} />
          )}
          {showsMechanicAnswer(job, viewerIsMechanic) && (
            <Slot name="mechanicAnswer" props={slotProps} />
          )}
        </Column>
        <Column label="More about this job" side>
          {showsPhotosAndIncidents(job) && (
            <Slot name="photos" props={slotProps} />
          )}
          {showsConversationEntry(job) && (
            <Slot name="conversationEntry" props={slotProps} />
          )}
          {showsPhotosAndIncidents(job) && (
            <Slot name="incidents" props={slotProps} />
          )}
        </Column>
      </div>
    </div>
  );
}

function Column({
  label,
  side,
  children,
}: {
  label: string;
  side?: boolean;
  children: ComponentChildren;
}) {
  return (
    <div
      class={side ? "job-side stack-lg" : "job-main stack-lg"}
      aria-label={label}
      role="group"
    >
      {children}
    </div>
  );
}
